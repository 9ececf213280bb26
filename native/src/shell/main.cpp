/*
 * Starts the shell, handing startup the context builder as a function.
 */
#include "shell/context_builder.hpp"
#include "shell/startup.hpp"

int main(int argc, char** argv) { return halvoren::shell::run(argc, argv, halvoren::shell::build_context); }
