/*
 * Defines the integer id of each service that a library instance installs or the host supplies.
 * The ids fall into numbered blocks: creator ids from 100 upward, the product configuration at
 * 202, host-supplied services from 300 and further services from 400.
 */
#pragma once
// The fixed ids under which the services of a library instance are installed.

#include "runtime/Shared/Code/QvTypes.h"

namespace sockets::jinet::JInetServiceId {

inline constexpr int32 eInstaller = 0;

// Connection-record provider creators, kept by the record-provider broker.
inline constexpr int32 eOrloSpecProviderCreator = 100;
inline constexpr int32 eOrloCachedSpecProviderCreator = 101;
inline constexpr int32 eOrloDirectSpecProviderCreator = 102;
// The first/last pair bounds the spec-provider block, 100 to 107, and the three named creators
// occupy its start.
inline constexpr int32 eFirstSpecProviderCreator = 100;
inline constexpr int32 eLastSpecProviderCreator = 107;

// Socket-provider creators.
inline constexpr int32 eOrloSocketProviderCreator = 108;
inline constexpr int32 eAltOrloSocketProviderCreator = 109;
inline constexpr int32 eProbeSocketProviderCreator = 110;
inline constexpr int32 eFfoSocketProviderCreator = 111;
// The socket-provider block, 108 to 115, begins right after the spec-provider block ends.
inline constexpr int32 eFirstSocketProviderCreator = 108;
inline constexpr int32 eLastSocketProviderCreator = 115;

// Detection runner creators.
inline constexpr int32 eCustomCdaRunnerCreator = 116;
// The detection runner block runs from 116 to 118, and the test UDP runner creator takes 119, just
// past it.
inline constexpr int32 eFirstCdaRunnerCreator = 116;
inline constexpr int32 eLastCdaRunnerCreator = 118;
inline constexpr int32 eTestUdpRunnerCreator = 119;

inline constexpr int32 eHostService = 120;
inline constexpr int32 eFakeSslConnectorFactory = 121;
inline constexpr int32 eSslConnectorFactory = 122;
inline constexpr int32 eProductConfig = 202;

// Supplied by the host application.
inline constexpr int32 eCredentialsPrompt = 300;
inline constexpr int32 eSocketIoMonitorSource = 301;
inline constexpr int32 eConnectionSpecSink = 302;

inline constexpr int32 eRegMonitorCoordinator = 400;
inline constexpr int32 eConfiguration = 401;
inline constexpr int32 eAuthProvider = 402;
inline constexpr int32 eCredentialsMonitor = 403;
inline constexpr int32 eConnectionSpecStore = 404;
inline constexpr int32 eConnSpecMonitorHost = 405;
inline constexpr int32 ePersistentStorage = 406;
inline constexpr int32 eLinkConnectMonitor = 407;
inline constexpr int32 eAddressResolver = 408;

} // namespace sockets::jinet::JInetServiceId
