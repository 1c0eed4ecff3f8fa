#pragma once
// Extended attributes of a file (user attributes, ACLs, which live in the
// system.posix_acl_* attributes, security labels) and its inode flags (as
// chattr sets them), for a replacement that must carry the same ones as the
// file it replaces.

#include <string>

namespace jottique {

// Gives the open file `to` exactly the extended attributes of the file at
// `from`: adds or changes what differs and removes what `from` lacks (such
// as an ACL inherited from the folder). False when one cannot be read or
// set, for example a label only root may set or a file system without them;
// `to` may then hold some of them.
bool copy_extended_attributes(const std::string& from, int to);

// Gives the open file `to` exactly the inode flags of the file at `from`
// that its owner may set (no dump, no access time, synchronous, ...). False
// when one cannot be read or set, and for a file that is append-only or
// immutable, which no replacement may take the place of.
bool copy_inode_flags(const std::string& from, int to);

}  // namespace jottique
