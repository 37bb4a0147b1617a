#pragma once

class MIO;
class ModelInfo;

// Brings the printer's stored settings in line with the model description
// and reads a kiosk printer's usage counters. Runs inside MIO::open, after
// the port opened and before the reader threads start, so it talks to the
// port directly: io.write(data, 1000), io.readPort(reply, count, ms) and
// io.readPortTally(reply, count, ms). MIO::setEEP() and
// MIO::checkTallyInfo() forward here with the transport's own model.
class MDeviceSettingsSync {
public:
    // Throws mutil::MOposException 107 "Failed write - port in use or not
    // available?" on the first failed write; nothing is sent after it.
    static void setEEP(MIO& io, const ModelInfo* model);

    // Never fails; only "WY-Vimba Printer" (any case) reads its counters.
    static void checkTallyInfo(MIO& io, const ModelInfo* model);
};
