#include "config/settings.h"

#include <optional>

#include "config/env_loader.h"

namespace tovrik::Settings {

std::string TextSetting::Read() const { return EnvLoader::Get(key, fallback); }

int32_t IntSetting::Read() const { return EnvLoader::GetInt(key, fallback); }

bool FlagSetting::Read() const { return EnvLoader::GetBool(key, fallback); }

std::string FolderSetting::Read() const {
  std::optional<std::string> value = EnvLoader::Get(key);
  if (value && !value->empty()) return *value;
  return fallback();
}

}  // namespace tovrik::Settings
