#pragma once
// Whether the stand-ins for outside SDKs run their callbacks on worker threads of their own, as the
// real SDKs do. A build without threads (the browser page, built without pthreads) runs that work on
// the main thread at the moment the main thread would otherwise wait for the worker, so every answer
// lands on the same frame, and every trace is the same, either way.

namespace platform {

bool worker_threads();
// For tests: the threadless form on a machine that has threads.
void set_worker_threads(bool on);

}  // namespace platform
