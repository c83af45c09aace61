// Preloaded into the sanitizer build's test programs (scripts/test.sh): keeps Mesa's
// OpenGL drivers loaded until the process ends.
//
// Mesa unloads its driver (swrast_dri.so) when the window's display closes. The blocks
// that the driver keeps for its whole life are then referenced only from memory that
// is no longer mapped, so LeakSanitizer, which looks at exit, reports them as leaks;
// and since their code is gone it cannot name the library, so no suppression could
// match them. With the driver kept, those blocks are still reachable and nothing is
// reported. Every other library is closed as usual.

#include <dlfcn.h>
#include <link.h>

#include <cstring>

extern "C" int dlclose(void* handle) {
  using Close = int (*)(void*);
  static const Close next = reinterpret_cast<Close>(dlsym(RTLD_NEXT, "dlclose"));
  link_map* map = nullptr;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name &&
      std::strstr(map->l_name, "_dri.so"))
    return 0;
  return next(handle);
}
