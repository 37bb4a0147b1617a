// The property values at open.
#include "OposPrinter.h"

#include "ModelInfo.h"

using mutil::MBufClassRef;
using mutil::MByteBuffer;

void OposPrinter::InitProperties()
{
    CapPowerReporting = model()->capPowerReporting;
    ServiceObjectDescription = model()->serviceDescription;
    DeviceDescription = model()->deviceDescription;
    DeviceName = model()->deviceName;
    ServiceObjectVersion = 1014001;

    m_properties.init();
    m_output.initProperties();
    m_status.initProperties();
}

MBufClassRef<MByteBuffer> OposPrinter::getBasePrintMode()
{
    return m_printMode.basePrintModeCommand(*model());
}
