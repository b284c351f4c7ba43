#include "platform/conventions.h"

namespace tovrik::platform {

const char* DefaultServicesRoot() { return "/opt/services"; }

bool ProgramsNeedExecutePermission() { return true; }

bool ScriptsNeedInterpreterLine() { return true; }

}  // namespace tovrik::platform
