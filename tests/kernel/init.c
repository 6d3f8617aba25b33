// PID 1 of the kernel test VM: loads the modules, mounts the host's root read-only over 9p (and
// the results folder read-write on /tmp/out), runs the script named on the kernel command line
// (tarn.script=PATH) there with the command line's tarn.build=DIR and tarn.cache=DIR as its
// arguments, and powers off.
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/reboot.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Loads one module from /modules by file descriptor, with no parameters. A failed open or load is
// only reported, with %m naming errno, and the boot goes on.
static void load(const char* name) {
  char path[256];
  snprintf(path, sizeof path, "/modules/%s.ko", name);
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0 || syscall(SYS_finit_module, fd, "", 0) != 0) fprintf(stderr, "init: module %s: %m\n", name);
  if (fd >= 0) close(fd);
}

int main(void) {
  mount("proc", "/proc", "proc", 0, NULL);
  mount("devtmpfs", "/dev", "devtmpfs", 0, NULL);
  // finit_module does not load a module's dependencies, so each module must come after the ones it
  // needs.
  const char* mods[] = {"virtio_ring", "virtio", "virtio_pci_legacy_dev", "virtio_pci_modern_dev", "virtio_pci",
                        "netfs", "fscache", "9pnet", "9pnet_virtio", "9p", "hid", "uhid", "hid-generic", NULL};
  for (int i = 0; mods[i]; ++i) load(mods[i]);
  char cmdline[4096] = {0};
  int c = open("/proc/cmdline", O_RDONLY);
  if (c >= 0) {
    // At most 4095 bytes are read, so the zeroed buffer stays terminated for strstr.
    read(c, cmdline, sizeof cmdline - 1);
    close(c);
  }
  char script[1024] = "/bin/sh";
  char build[1024] = "";
  char* s = strstr(cmdline, "tarn.script=");
  // The offsets 12 and 11 skip "tarn.script=", "tarn.build=" and "tarn.cache="; %1023s stops at
  // the next space and fits the 1024-byte buffers. Without tarn.script, bash is given /bin/sh as
  // its script.
  if (s) sscanf(s + 12, "%1023s", script);
  s = strstr(cmdline, "tarn.build=");
  if (s) sscanf(s + 11, "%1023s", build);
  char cache[1024] = "";
  s = strstr(cmdline, "tarn.cache=");
  if (s) sscanf(s + 11, "%1023s", cache);
  mkdir("/newroot", 0755);
  if (mount("hostroot", "/newroot", "9p", MS_RDONLY, "trans=virtio,version=9p2000.L,cache=loose,msize=262144") != 0)
    perror("init: mount hostroot");
  mount("proc", "/newroot/proc", "proc", 0, NULL);
  mount("sysfs", "/newroot/sys", "sysfs", 0, NULL);
  mount("devtmpfs", "/newroot/dev", "devtmpfs", 0, NULL);
  mount("tmpfs", "/newroot/run", "tmpfs", 0, "mode=0755");
  mount("tmpfs", "/newroot/tmp", "tmpfs", 0, "mode=1777");
  mkdir("/newroot/tmp/out", 0755);
  if (mount("out", "/newroot/tmp/out", "9p", 0, "trans=virtio,version=9p2000.L,msize=262144") != 0)
    perror("init: mount out");
  // chroot needs the working directory inside the new root first; the final chdir("/") puts it at
  // the top of that root.
  if (chdir("/newroot") != 0 || chroot("/newroot") != 0 || chdir("/") != 0) perror("init: chroot");
  pid_t pid = fork();
  if (pid == 0) {
    setenv("PATH", "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin", 1);
    setenv("HOME", "/root", 1);
    // Any absent build or cache value is passed as an empty argument, so the script always gets
    // its two arguments in the same positions.
    execl("/bin/bash", "bash", script, build, cache, (char*)NULL);
    perror("init: exec");
    _exit(127);
  }
  int status = 0;
  // Retries until the child is reaped, for example after EINTR.
  while (waitpid(pid, &status, 0) < 0) {
  }
  // 128 stands for a child that did not exit normally, such as one killed by a signal.
  printf("kernel tests: script exit %d\n", WIFEXITED(status) ? WEXITSTATUS(status) : 128);
  fflush(stdout);
  // Flushes pending writes, including the results on /tmp/out, before the machine powers off.
  sync();
  reboot(RB_POWER_OFF);
  return 0;
}
