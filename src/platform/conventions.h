// What the operating system's conventions decide for the program, so that
// no code outside platform/ asks which system it runs on: where packages go
// when no setting says, and how the system tells that a file is a program it
// can start. Pure; thread-safe; never throws.

#ifndef TOVRIK_PLATFORM_CONVENTIONS_H_
#define TOVRIK_PLATFORM_CONVENTIONS_H_

namespace tovrik::platform {

// The folder that downloaded packages are saved and unpacked in when no
// setting names one: "/opt/services" on Linux and macOS, "C:/services" on
// Windows.
const char* DefaultServicesRoot();

// True where a file starts as a program only with execute permission (Unix),
// so that an unpacked program must be given it; false where the file name
// decides (Windows).
bool ProgramsNeedExecutePermission();

// True where a program file that is not a binary starts only through an
// interpreter line ("#!/...") at its top (Unix); false where the file name
// chooses the interpreter (Windows).
bool ScriptsNeedInterpreterLine();

}  // namespace tovrik::platform

#endif  // TOVRIK_PLATFORM_CONVENTIONS_H_
