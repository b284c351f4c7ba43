#include "platform/conventions.h"

namespace tovrik::platform {

const char* DefaultServicesRoot() { return "C:/services"; }

bool ProgramsNeedExecutePermission() { return false; }

bool ScriptsNeedInterpreterLine() { return false; }

}  // namespace tovrik::platform
