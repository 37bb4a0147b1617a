#include "MDeviceSettingsSync.h"

#include <mutex>
#include <string>

#include "MByteBuffer.h"
#include "MIO.h"
#include "MOposException.h"
#include "MString.h"
#include "ModelConstants.h"
#include "ModelInfo.h"

using mutil::MByteBuffer;

namespace {

const int WriteTimeoutMs = 1000;
const int SettingReadTimeoutMs = 5000;
const int TallyReadTimeoutMs = 10000;
const int TallyReplyLength = 400;
const int NoReply = 2;

bool isKiosk(const ModelInfo* model)
{
    return mutil::EqualNoCase(model->deviceName, L"WY-Vimba Printer") ||
           mutil::EqualNoCase(model->deviceName, L"WY-Halvo Printer");
}

void send(MIO& io, MByteBuffer& cmd)
{
    int r = io.write(cmd, WriteTimeoutMs);
    cmd.clear();
    if (r != 0)
        throw new mutil::MOposException(107, "Failed write - port in use or not available?");
}

// The stored value of one setting, or noReply when the printer keeps quiet.
int readSetting(MIO& io, unsigned char id, int noReply)
{
    MByteBuffer cmd;
    cmd.append(0x1B);
    cmd.append(0x6A);
    cmd.append(static_cast<int>(id));
    send(io, cmd);
    MByteBuffer reply;
    int value = noReply;
    if (io.readPort(reply, 2, SettingReadTimeoutMs) > 0 && reply.notEmpty())
        value = reply.get(0);
    reply.clear();
    return value;
}

void writeSetting(MIO& io, unsigned char id, int value, int second)
{
    MByteBuffer cmd;
    cmd.append(0x1B);
    cmd.append(0x73);
    cmd.append(SETTINGS_WRITE_GUARD, 0, 4);
    cmd.append(value & 0xFF);
    cmd.append(second & 0xFF);
    cmd.append(static_cast<int>(id));
    send(io, cmd);
}

} // namespace

void MDeviceSettingsSync::setEEP(MIO& io, const ModelInfo* model)
{
    if (!model)
        return;
    const bool kiosk = isKiosk(model);

    // Margins and paper width: read all three, then write what differs.
    const unsigned char ids[3] = {
        static_cast<unsigned char>(kiosk ? '$' : 'N'),
        static_cast<unsigned char>(kiosk ? '%' : 'J'),
        static_cast<unsigned char>(kiosk ? '&' : 'f'),
    };
    // One open's values, not a mix of two opens of this model.
    int fields[3];
    int presenter[4];
    {
        std::lock_guard<std::mutex> lock(model->optionsLock());
        fields[0] = model->leftMargin;
        fields[1] = model->rightMargin;
        fields[2] = model->lineWidth;
        presenter[0] = model->presenterEnable;
        presenter[1] = model->presentStartLength;
        presenter[2] = model->presenterWaitTime;
        presenter[3] = model->presenterMode;
    }
    const int noReply[3] = {NoReply, NoReply, 80};
    int stored[3];
    for (int i = 0; i < 3; ++i)
        stored[i] = readSetting(io, ids[i], noReply[i]);
    for (int i = 0; i < 3; ++i)
        if (stored[i] != fields[i])
            writeSetting(io, ids[i], fields[i], 0);

    if (kiosk) {
        const int storedEnable = readSetting(io, 'B', NoReply);
        const int storedStart = readSetting(io, 'C', NoReply);
        const int storedWait = readSetting(io, '<', NoReply);
        const int storedMode = readSetting(io, 'J', NoReply);

        // The presenter switch is stored as 0x50 for on.
        const int enable = presenter[0];
        if (!((storedEnable == 0 && enable == 0) || (storedEnable == 0x50 && enable == 1)))
            writeSetting(io, 'B', enable == 1 ? 0x50 : enable, 0);

        const int target = presenter[1] == 0 ? 100 : presenter[1] * 10;
        if (storedStart != (target & 0xFF))
            writeSetting(io, 'C', target & 0xFF, (target >> 8) & 0xFF);

        if (storedWait != presenter[2])
            writeSetting(io, '<', presenter[2], 0x03);
        if (storedMode != presenter[3])
            writeSetting(io, 'J', presenter[3], 0x01);
    } else {
        MByteBuffer cmd;
        cmd.append(0x1D);
        cmd.append(0x99);
        cmd.append(SETTINGS_WRITE_GUARD, 0, 4);
        cmd.append(RECEIPT_GS99_PARAMS, 0, 2);
        send(io, cmd);
        writeSetting(io, 'E', 0x01, 0x00);
    }

    MByteBuffer init;
    init.append(0x1B);
    init.append(0x40);
    send(io, init);
}

void MDeviceSettingsSync::checkTallyInfo(MIO& io, const ModelInfo* model)
{
    if (!model || !mutil::EqualNoCase(model->deviceName, L"WY-Vimba Printer"))
        return;
    // The registry's descriptions are shared, modifiable objects; the
    // transport only keeps a read-only view of its own.
    ModelInfo* m = const_cast<ModelInfo*>(model);
    MByteBuffer request;
    MByteBuffer reply;
    try {
        m->InitTallyInfo();
        int n = 0;
        m->addPrintData(&request, PDO_TALLY, 0, &n);
        io.write(request, WriteTimeoutMs);
        io.readPortTally(reply, TallyReplyLength, TallyReadTimeoutMs);
        m->GetTallyInfo(reply);
    } catch (mutil::MException* e) {
        // Counters that cannot be read must not stop the port from opening.
        delete e;
    } catch (...) {
    }
    request.clear();
    reply.clear();
}
