#pragma once

namespace brindle {

/// The whole program behind `main`: reads the command line and runs the matching mode.
int launch(int argc, char** argv);

} // namespace brindle
