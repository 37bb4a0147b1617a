// Opening the printer: the steps the service frame's open leaves to the
// printer (its model, options and state, joining the shared device, the
// transfer keys), and leaving the shared device again.
#include "OposPrinter.h"

#include "MDevice.h"
#include "MIO.h"
#include "MOposException.h"
#include "MTrace.h"
#include "ModelInfo.h"
#include "ModelRegistry.h"

namespace {

const wchar_t* const kOpen = L"Printer.OpenService";

} // namespace

long OposPrinter::OpenService(wchar_t* deviceClassArg, wchar_t* logicalDeviceNameArg, __EventStruct* events,
                              long* result, _XmlMap* pairs, int count)
{
    return openService(kOpen, L"POSPrinter", L"QALVJavaPOSSO_PtrClaim_", deviceClassArg, logicalDeviceNameArg,
                       events, result, pairs, count);
}

bool OposPrinter::useModel(const std::wstring& name)
{
    ModelInfoMap::const_iterator found = g_Models.find(name);
    if (found == g_Models.end() || !found->second)
        return false;
    m_config.setModel(found->second);
    return true;
}

void OposPrinter::configure()
{
    m_config.readOptions(configData(), tracer.ptr(), kOpen, logicalDeviceName, [this] { InitProperties(); });
    m_properties.setRecLetterQuality(m_config.recLetterQualityOption());
    m_properties.setCharacterSet(m_config.characterSetOption());
    m_images.readPredefinedImages(configData());

    m_printMode.resetForOpen();
    m_sideways.clear();
    m_transaction.reset();
    m_status.resetForOpen();
    m_output.resetForOpen();
    m_writer.resetForOpen();
}

mutil::MMutex& OposPrinter::devicesLock()
{
    return MDevice::getDevicesLock();
}

void OposPrinter::joinDevice(std::wstring& ioType, std::wstring& ioPort)
{
    MDevice* joined = MDevice::createInstance(this, logicalDeviceName, &configData(), tracer.ptr());
    if (joined->printer.load())
        throw new mutil::MOposException(104, "Device name's printer already in use");
    joined->setPrinter(this);
    adoptDevice(joined, ioType, ioPort);
}

void OposPrinter::configureJoined()
{
    m_config.readTransferKeys(configData(), tracer.ptr(), kOpen);
}

void OposPrinter::shutdown()
{
    leaveDevice(L"Printer.shutDown", [this](MDevice* leaving) { leaving->detach(this); });
}
