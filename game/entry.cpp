#include "main_loop.h"

int main() { return GameMain(); }
