// The user's home folder as the password database has it, for what must
// not depend on the environment (the lock) or when HOME says nothing
// usable (the music folder).
#pragma once

#include <sys/types.h>

#include <string>

namespace quirandel {

// "" when the database has no entry or no home for `uid`.
std::string HomeFromPasswordDatabase(uid_t uid);

}  // namespace quirandel
