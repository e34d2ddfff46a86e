// plant_links KIND:TARGET:NAME...: what an unprivileged user can do to a
// directory that everyone may write to. Over and over, until SIGTERM, it
// puts each NAME in place in the current directory as KIND:
//
//   symlink   a symbolic link to TARGET
//   hardlink  a hard link to TARGET
//   dir       a directory (TARGET unused), taken away again after a moment
//             so that the other kinds of the same NAME get their turn
//
// A NAME that is taken is left alone. On SIGTERM it prints one line per
// argument, "KIND NAME N", N being how often it put NAME in place, and ends.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

volatile sig_atomic_t stopping = 0;

void Stop(int) { stopping = 1; }

struct Plant {
  std::string kind, target, name;
  long planted = 0;
};

bool PlantOnce(const Plant& p) {
  if (p.kind == "symlink") return symlink(p.target.c_str(), p.name.c_str()) == 0;
  if (p.kind == "hardlink") return link(p.target.c_str(), p.name.c_str()) == 0;
  if (mkdir(p.name.c_str(), 0755) != 0) return false;
  usleep(500);
  rmdir(p.name.c_str());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<Plant> plants;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    size_t first = arg.find(':'), second = arg.find(':', first + 1);
    if (second == std::string::npos) {
      fprintf(stderr, "plant_links: not KIND:TARGET:NAME: %s\n", argv[i]);
      return 2;
    }
    Plant p;
    p.kind = arg.substr(0, first);
    p.target = arg.substr(first + 1, second - first - 1);
    p.name = arg.substr(second + 1);
    if (p.kind != "symlink" && p.kind != "hardlink" && p.kind != "dir") {
      fprintf(stderr, "plant_links: unknown kind %s\n", p.kind.c_str());
      return 2;
    }
    plants.push_back(p);
  }
  struct sigaction action = {};
  action.sa_handler = Stop;
  sigaction(SIGTERM, &action, nullptr);
  while (!stopping)
    for (Plant& p : plants)
      if (PlantOnce(p)) ++p.planted;
  for (const Plant& p : plants) printf("%s %s %ld\n", p.kind.c_str(), p.name.c_str(), p.planted);
  return 0;
}
