/*
 * Defines the one zero-initialised state block that the program's handlers share.
 */
#include "app/Module1.h"

Module1State Module1;
