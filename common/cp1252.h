#pragma once
// Windows-1252 text: the code of the platform layer serves the whole program.
#include "platform/sys/cp1252.h"
