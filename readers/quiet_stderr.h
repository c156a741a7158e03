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

#include "base/call_result.h"

namespace indexing {

class QuietStderr {
 public:
  QuietStderr() = default;
  // Puts descriptor 2 back, if stop() was not called.
  ~QuietStderr();
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

  // Leads descriptor 2 to the anonymous file. On a failure it is as it
  // was, and the library may then be heard.
  base::CallResult start();
  // Puts descriptor 2 back; a failure leaves it leading to the anonymous
  // file.
  base::CallResult stop();

 private:
  bool started_ = false;
};

}  // namespace indexing
