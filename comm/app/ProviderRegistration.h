#pragma once
// The communication platform's one start-up entry: registers the process-wide
// provider containers with the runtime's initialisers (time 11, queues 12,
// execution 13, scheduling 14, pooled threading 15, asynchronous io 16). The
// program calls it once before the runtime starts; the runtime then opens the
// containers in order and closes them at shutdown.

namespace comm {

void registerProviderFactories();

} // namespace comm
