# qv_library_unity(<library targets...>)
# Builds the libraries as unity builds: their files are joined, up to
# QV_LIBRARY_UNITY_BATCH at a time, into one translation unit each. Names with
# internal linkage (anonymous namespaces, static functions) then meet those of
# the other files of the batch; the files listed below define such names that
# other files of their library define too (log function names, small error
# helpers), or name a namespace that another file's namespace of the same name
# would hide (queues:: in comm/schedule), so they are compiled apart. When a new file clashes, give its
# file-local names distinct names or add it here.
set(QV_LIBRARY_UNITY_BATCH 16 CACHE STRING "Library files joined into one unity translation unit")

set(_qv_unity_apart
  comm/schedule/service/SchedulingService.cpp
  platform/net/DhcpLeaseWpad.cpp
  platform/net/HostAddresses.cpp
  platform/net/NetworkAdapters.cpp
  platform/net/ResolverSearchDomains.cpp
  platform/registry/KeyReadCache.cpp
  platform/registry/RegistryNotifier.cpp
  platform/system/LocaleLanguage.cpp
  platform/system/OsVersion.cpp
  platform/system/UserName.cpp
  runtime/Code/Process/QvProcessManager.cpp
  runtime/Code/Process/QvWinProcess.cpp
  runtime/Code/Process/QvWinProcessManager.cpp
  runtime/Code/Security/QvWindowsSecurity.cpp
  runtime/Registry/QvClearEntry.cpp
  runtime/Shared/Container/QvXMLTextBuffer.cpp
  runtime/Shared/Debugging/QvContract.cpp
  runtime/Shared/Debugging/QvDebugExceptionHandling.cpp
  runtime/Shared/Debugging/QvThreadLogIdentity.cpp
  runtime/Shared/File/QvFile.cpp
  runtime/Shared/Memory/QvMemBlock.cpp
  runtime/Shared/Memory/QvMemReader.cpp
  runtime/Shared/Memory/QvMemWriter.cpp
  runtime/Shared/NewCrypto/QvBigInt.cpp
  runtime/Shared/NewCrypto/QvMd5Local.cpp
  runtime/Shared/NewCrypto/QvOpensslCipher.cpp
  runtime/Shared/NewCrypto/QvOpensslHash.cpp
  runtime/Shared/Strings/QvAsciiString.cpp
  runtime/Shared/Strings/QvNarrowStringBase.cpp
  runtime/Shared/Strings/QvString.cpp
  runtime/Shared/Strings/QvURLCoder.cpp
  runtime/Shared/Threads/QvGlobalThreadPool.cpp
  sockets/JInet/Auth/JAcquireCredentialsTask.cpp
  sockets/JInet/Cda/JCdaCoordinator.cpp
  sockets/JInet/Cda/JSingleAddressCdaCoordinator.cpp
  sockets/JInet/Cda/JStartupDetector.cpp
  sockets/JInet/Connect/JConnectDirector.cpp
  sockets/JInet/Connect/JSocksProxyConnectorStage.cpp
  sockets/JInet/Connect/JSpecAuthStage.cpp
  sockets/JInet/Connect/JUdpConnectorStage.cpp
  sockets/JInet/Detectors/JLinearDetectorBase.cpp
  sockets/JInet/Assembly/JAuthProviderInstaller.cpp
  sockets/JInet/Assembly/JCredentialsMonitorInstaller.cpp
  sockets/JInet/Interface/JRunWpadTask.cpp
  sockets/JInet/Protocol/JInetProtocolOrlo.cpp
  sockets/JInet/Sniff/JConnSpecAcqTask.cpp
  sockets/JInet/Cda/JCustomCdaCoordinator.cpp
  sockets/JInet/Sniff/JDirectSnifferIE.cpp
  sockets/JInet/Sniff/JDirectSnifferMozilla.cpp
  sockets/JInet/Sniff/JIeProxyText.cpp
  sockets/JInet/Sniff/JLinkChangeDetector.cpp
  sockets/JInet/Sniff/JLinkConnectMonitorWin32.cpp
  sockets/JInet/Sniff/JMozillaPrefs.cpp
  sockets/JInet/Sniff/JRegMonitor.cpp
  sockets/JInet/Sniff/JRegistrySniffer.cpp
  sockets/JInet/Sniff/JScriptParser.cpp
  sockets/JInet/Sniff/JScriptProcessorWinHttp.cpp
  sockets/JInet/Sniff/JScriptSnifferIE.cpp
  sockets/JInet/Sniff/JScriptSnifferMozilla.cpp
  sockets/JInet/Sniff/JScriptSnifferWpad.cpp
  sockets/JInet/Sniff/JSettingsMozillaBase.cpp
  sockets/JInet/Sniff/JStoredProxyList.cpp
  sockets/JInet/Sniff/JStoredSpecEntry.cpp
  sockets/JInet/Verify/JSpecVerifier.cpp
  sockets/LinkSec/Stream/OpenSSL/CBareConn.cpp
  sockets/LinkSec/Stream/OpenSSL/CBareConnMgr.cpp
  wizard/lib/Impl/WizUdpTest.cpp)

function(qv_library_unity)
  foreach(_library IN LISTS ARGN)
    set_target_properties(${_library} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${QV_LIBRARY_UNITY_BATCH})
  endforeach()
  list(TRANSFORM _qv_unity_apart PREPEND "${PROJECT_SOURCE_DIR}/")
  foreach(_source IN LISTS _qv_unity_apart)
    file(RELATIVE_PATH _rel "${PROJECT_SOURCE_DIR}" "${_source}")
    # The folder whose CMakeLists.txt makes the library: wizard/lib and
    # wizard/app under wizard/, else the top folder.
    if(_rel MATCHES "^wizard/")
      string(REGEX REPLACE "^(wizard/[^/]+)/.*" "\\1" _folder "${_rel}")
    else()
      string(REGEX REPLACE "/.*" "" _folder "${_rel}")
    endif()
    set_source_files_properties("${_source}" DIRECTORY "${PROJECT_SOURCE_DIR}/${_folder}"
      PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
endfunction()
