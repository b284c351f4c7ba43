#include "config/process_profile.h"

#include "base/text.h"

namespace tovrik {

std::shared_ptr<ProcessProfile> ProcessProfiles::Find(
    std::string_view name) const {
  const std::shared_ptr<ProcessProfile>* found =
      Profiles.Find(text::ToLowerInvariant(name));
  return found ? *found : nullptr;
}

}  // namespace tovrik
