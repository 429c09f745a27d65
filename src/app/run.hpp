#pragma once
// The run step: the whole life of the process from the command line to the end of the run loop.

namespace zelv::app {

// Answers the process's exit code: 0 after a normal end, 1 when `--cleanup-game` could not finish
// its work or state.json could not be read (or a damaged one kept), 101 when the window shell could
// not be built.
int run(int argc, char** argv);

}  // namespace zelv::app
