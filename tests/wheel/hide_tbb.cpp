// An audit library for the dynamic linker (LD_AUDIT): every TBB library that the linker
// would load from outside the directory in QUARVEL_KEEP_TBB_UNDER is refused, as if the
// machine had no TBB runtime. It needs no privilege, unlike masking the files in a private
// mount namespace, which a container without CAP_SYS_ADMIN does not allow.
#include <link.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" unsigned int la_version(unsigned int) {
  return LAV_CURRENT;
}

extern "C" char* la_objsearch(const char* name, uintptr_t*, unsigned int) {
  const std::string_view path(name);
  const size_t slash = path.rfind('/');
  // A bare name is what the linker is asked for; only the files it tries are judged.
  if (slash == std::string_view::npos) return const_cast<char*>(name);
  if (!path.substr(slash + 1).starts_with("libtbb")) return const_cast<char*>(name);
  const char* keep = std::getenv("QUARVEL_KEEP_TBB_UNDER");
  if (keep != nullptr && *keep != '\0' && path.starts_with(keep)) {
    return const_cast<char*>(name);
  }
  return nullptr;
}
