// osl: the launcher. It takes no command line.
#include "osl.h"

int main() { return osl::run(); }
