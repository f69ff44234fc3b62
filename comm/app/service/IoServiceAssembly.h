#pragma once
// The io service of an application thread, by the io kind of the network
// record: 0 ("default") and 3 ("jinet") run over the socket library, whose
// scheduler the read and write parts wait on; 1 ("async") is driven by the
// notifications of its devices. The service is installed at index 5.

#include "comm/app/service/ApplicationServices.h"
#include "comm/app/service/SchedulingAssembly.h"

namespace comm::app::service {

// 2018 for any other kind (nothing installed); 2021 without a network record;
// 2004; the installation's failure. servicesSelector names the socket-library
// instance the io service creates its sockets in.
int32 installIoService(ApplicationServices& services, const ApplicationServicesConfig& config,
                       const ApplicationServicesStats& stats, int64 servicesSelector, IoParts& out);

} // namespace comm::app::service
