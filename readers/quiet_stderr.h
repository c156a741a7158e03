// A library's own lines on standard error (libjxl's "JXL_FAILURE", libaom's
// and libde265's complaints) kept from the user's stream while it decodes:
// sepindex's one line says what failed. Descriptor 2 leads meanwhile to an
// anonymous file (memfd_create), whose lines are dropped, and is put back
// after. The file and the user's descriptor are made once and kept.
//
// The libraries' threads must be gone before descriptor 2 is put back, or
// one could still write to the user's stream: libheif's codecs join theirs
// when their decoder is freed, with the context, and libjxl starts none
// without a parallel runner, which sepindex does not give it.
#pragma once

#include <functional>
#include <string>

#include "base/status.h"

namespace indexing {

// What `decode` says of the picture `name`, its library kept quiet; or,
// should standard error not be put back, that failure. Where descriptor 2
// cannot be set aside the library may be heard: the picture is read as
// well.
base::Status decode_quietly(const std::string& name,
                            const std::function<base::Status()>& decode);

}  // namespace indexing
