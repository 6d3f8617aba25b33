// tarnctl: the configurator's command-line tool, on the same core as the desktop program.

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <nlohmann/json.hpp>

#include "commands.hpp"

namespace {

// What a command printed has to reach standard output (a full disk, a closed pipe): a command
// whose output was lost has not done its work, whatever it returned.
int output_written(int status) {
  std::cout.flush();
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  const int flush_errno = errno;
  if (flushed && !std::ferror(stdout) && std::cout.good()) return status;
  std::fprintf(stderr, "tarnctl: standard output could not be written%s%s\n", flush_errno ? ": " : "",
               flush_errno ? std::strerror(flush_errno) : "");
  return status == 0 ? 1 : status;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Tarn Mouse Configurator command-line tool", "tarnctl"};
  app.require_subcommand(1);
  app.set_version_flag("--version", std::string("tarnctl ") + TARN_VERSION);
  tarn::cli::Options options;
  app.add_option("--home", options.home,
                 "Application folder (holds Data.ini and Data/); default $TARN_MOUSE_HOME or the program's folder");
  app.add_option("--transport", options.transport,
                 "How to reach the mouse: hid or virtual (default $TARN_MOUSE_TRANSPORT, else hid)")
      ->envname("TARN_MOUSE_TRANSPORT")
      ->check(CLI::IsMember({"hid", "virtual"}));
  tarn::cli::register_commands(app, options);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    return tarn::cli::usage_error(app, e);
  }
  int status = 0;
  try {
    status = options.run ? options.run() : 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tarnctl: %s\n", e.what());
    status = 1;
  }
  return output_written(status);
}
