// Writes the shipped default configuration image: a configuration initialised for the sensor of
// the shipped Data.ini, with the English profile names.
//   tarn-make-default DATA_INI LANGUAGE_XML OUT_PBIN

#include <cstdio>

#include "store/device_description.hpp"
#include "store/files.hpp"
#include "store/language.hpp"
#include "store/records.hpp"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s DATA_INI LANGUAGE_XML OUT_PBIN\n", argv[0]);
    return 2;
  }
  const auto description = tarn::read_device_description(argv[1]);
  tarn::Language language;
  std::string error;
  if (!language.load(argv[2], &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  tarn::ConfigRecord record;
  tarn::initialise_configuration(record, description.sensor, language.text("wenjian_text"));
  record.set_name(tarn::append_number(language.text("profile_text"), 1));
  if (!tarn::write_file_atomic(argv[3], record.bytes(), &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  return 0;
}
