/*
 * Loads a language file's texts into a map from key to UTF-16 text and looks them up by key,
 * falling back to the key itself.
 */
#include "language.hpp"

#include <pugixml.hpp>

#include "files.hpp"
#include "limits.hpp"
#include "text.hpp"

namespace tarn {

namespace {
bool fill(const pugi::xml_document& doc, std::map<std::string, std::u16string, std::less<>>& texts,
          std::string* error) {
  const auto root = doc.child("Language");
  if (!root) {
    if (error) *error = "no <Language> element";
    return false;
  }
  // Text elements with an empty or absent key attribute are skipped. For a repeated key the first
  // one wins, because emplace does not replace.
  for (const auto& t : root.children("Text")) {
    const char* key = t.attribute("key").value();
    if (*key == '\0') continue;
    texts.emplace(key, utf8_to_utf16(t.text().get()));
  }
  return true;
}
}  // namespace

bool Language::load(const std::filesystem::path& file, std::string* error) {
  // The map is cleared first, so any failed load leaves it empty rather than holding the previous
  // language.
  texts_.clear();
  const FileRead read = read_file(file, kMaxLanguageBytes);
  if (!read.ok()) {
    // A failed read that gives no message of its own is reported as a missing file.
    if (error) *error = read.error.empty() ? file.string() + ": no such file" : read.error;
    return false;
  }
  pugi::xml_document doc;
  const auto r = doc.load_buffer(read.bytes.data(), read.bytes.size());
  if (!r) {
    if (error) *error = file.string() + ": " + r.description();
    return false;
  }
  return fill(doc, texts_, error);
}

bool Language::load_from_string(std::string_view xml, std::string* error) {
  texts_.clear();
  pugi::xml_document doc;
  const auto r = doc.load_buffer(xml.data(), xml.size());
  if (!r) {
    if (error) *error = r.description();
    return false;
  }
  return fill(doc, texts_, error);
}

std::u16string Language::text(std::string_view key) const {
  const auto it = texts_.find(key);
  if (it != texts_.end()) return it->second;
  return utf8_to_utf16(key);
}

std::string Language::text_utf8(std::string_view key) const { return utf16_to_utf8(text(key)); }

}  // namespace tarn
