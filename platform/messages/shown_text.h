// The stand-in's own code spells it as before; the declarations are public.
#pragma once

#include "win16/shown_text.h"
