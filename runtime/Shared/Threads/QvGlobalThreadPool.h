#pragma once
// The process-wide pool "QvGlobalThreadPool" (1 worker kept, at most 10,
// temporary workers end after 1000 s idle). The runtime initialisers make it
// at start-up (order 3) and stop it at runtime shutdown.

#include <memory>

#include "runtime/Shared/Code/QvResult.h"

class QvDynamicThreadPool;

class QvGlobalThreadPool
{
public:
    QvGlobalThreadPool() = delete;

    static constexpr uint32 kInitializerOrder = 3;

    // Makes the pool and registers shutdown for runtime shutdown: eNoError;
    // eNoMemory. A second call logs "QvGlobalThreadPool::init(): already
    // initialized" at level 0, keeps the first pool and answers eNoError.
    static QvResult init();
    // Stops the pool (joining its workers) and releases it: eNoError;
    // eNotInitialized (2007) without a pool.
    static QvResult shutdown();
    // The pool; null before init and after shutdown.
    static std::shared_ptr<QvDynamicThreadPool> get();
};
