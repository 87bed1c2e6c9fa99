// The process's entry: the command line and the environment, logging, the
// profile folder, the GPU start-up guard, then the window's frame loop.
#pragma once

namespace velmora {

// The exit status: 0 after a normal end, 1 when the window could not be run,
// 2 for a command line that cannot be read.
int main(int argc, char** argv);

}  // namespace velmora
