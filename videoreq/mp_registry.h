// The miniport's service and the registry key of its device, where the driver
// options of mp_options.def live. The client driver, the display panel, the
// tools and the tests all open this key.
#pragma once

#define MP_SERVICE_NAME "Q7150"
#define MP_DEVICE_KEY "System\\CurrentControlSet\\Services\\" MP_SERVICE_NAME "\\Device0"
