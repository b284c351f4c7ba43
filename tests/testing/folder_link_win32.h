// Links to folders for the Windows tests: a junction where the system can
// make one (Windows), else, under Wine, which makes no reparse points, a
// Unix symbolic link made through Wine's start of Unix programs. Wine
// follows such a link on every open and shows it as a reparse point only in
// folder listings, and deleting it deletes its target instead.

#ifndef TOVRIK_TESTS_TESTING_FOLDER_LINK_WIN32_H_
#define TOVRIK_TESTS_TESTING_FOLDER_LINK_WIN32_H_

#include <string>

namespace tovrik::test {

enum class LinkKind { kNone, kJunction, kWineUnixLink };

// Makes `link` (absent) a link to the folder `target`; kNone when no kind
// can be made here.
LinkKind MakeFolderLink(const std::string& link, const std::string& target);

}  // namespace tovrik::test

#endif  // TOVRIK_TESTS_TESTING_FOLDER_LINK_WIN32_H_
