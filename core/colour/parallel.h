// Spreading independent pieces of a picture's work over the machine's cores.
#pragma once

#include <functional>

namespace lorvane {

// Runs work(task, worker) for every task in 0..tasks-1, on up to as many
// threads as the machine has cores (at most 8), worker being the number
// (0..threads-1) of the thread running it, so that each thread can keep
// scratch of its own. Returns once every task has run; the first exception a
// task threw is thrown again here, and the tasks not yet started then never
// start.
void ForEachTask(int tasks, const std::function<void(int task, int worker)>& work);

// The number of workers ForEachTask uses for `tasks` tasks.
int TaskWorkers(int tasks);

}  // namespace lorvane
