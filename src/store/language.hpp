#pragma once
// The language file: texts by key, shared by the CLI and the desktop program.
//
//   <Language name="English">
//     <Text key="profile_text">Profile</Text>
//   </Language>

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace tarn {

class Language {
 public:
  // Returns false and leaves the texts empty when the file is missing or not well-formed;
  // `error` then says why.
  bool load(const std::filesystem::path& file, std::string* error = nullptr);
  bool load_from_string(std::string_view xml, std::string* error = nullptr);

  bool has(std::string_view key) const { return texts_.find(std::string(key)) != texts_.end(); }
  // The text of a key; a key without a text shows as itself, so nothing is ever blank by accident.
  std::u16string text(std::string_view key) const;
  std::string text_utf8(std::string_view key) const;
  std::size_t size() const { return texts_.size(); }

 private:
  std::map<std::string, std::u16string, std::less<>> texts_;
};

}  // namespace tarn
