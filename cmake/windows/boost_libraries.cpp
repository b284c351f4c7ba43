// The compiled parts of Boost.JSON and Boost.URL, built from their sources
// in this one translation unit: Debian packages no mingw build of them.
#include <boost/json/src.hpp>
#include <boost/url/src.hpp>
