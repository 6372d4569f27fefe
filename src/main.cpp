#include "state.h"
#include "targets/targets.h"

int main() { return 0; }
