#pragma once
// Extended attributes of a file (user attributes, ACLs, which live in the
// system.posix_acl_* attributes, security labels), for a replacement that
// must carry the same ones as the file it replaces.

#include <string>

namespace jottique {

// Gives the open file `to` exactly the extended attributes of the file at
// `from`: adds or changes what differs and removes what `from` lacks (such
// as an ACL inherited from the folder). False when one cannot be read or
// set, for example a label only root may set or a file system without them;
// `to` may then hold some of them.
bool copy_extended_attributes(const std::string& from, int to);

}  // namespace jottique
