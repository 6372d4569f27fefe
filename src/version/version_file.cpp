#include "version/version_file.h"

void loadYamlFile() {}

void saveYamlFile() {}
