// The one-line failures that name a picture: what the readers, the loaders
// of their libraries and the run say when a picture cannot be read.
#pragma once

#include <string>

#include "base/status.h"

namespace indexing {

// "sepindex: NAME: WHAT".
base::Status picture_failure(const std::string& name, const std::string& what);

// "sepindex: NAME: WHAT, which sepindex does not read".
base::Status not_read(const std::string& name, const std::string& what);

// The failures of the decoders that name no fault of this picture's bytes
// alone, which a test can therefore check only as they are made here:
// "sepindex: NAME: bad FORMAT: REASON", for what a library found wrong;
base::Status bad_picture(const std::string& name, const char* format,
                         const std::string& reason);
// "sepindex: NAME: this sepindex was built without FORMAT support";
base::Status built_without(const std::string& name, const char* format);
// "sepindex: NAME: cannot load LIBRARY: REASON", for the library of its
// format, which is opened only then, when it cannot be (REASON dlerror's);
base::Status cannot_load(const std::string& name, const char* library,
                         const std::string& reason);
// "sepindex: not enough memory for NAME", for memory that ran out.
base::Status out_of_memory(const std::string& name);

}  // namespace indexing
