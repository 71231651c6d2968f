/*
 * Entry point: run() sets everything up and ends the process itself.
 */
#include "app/run.hpp"

int main() { fennick::app::run(); }
