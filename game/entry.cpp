/*
 * Passes the command line to GameMain and returns its result.
 */
#include "main_loop.h"

int main(int argc, char** argv) { return GameMain(argc, argv); }
