// Writes an API record as a JSON reply through its registered contract.

#ifndef TOVRIK_SERVER_JSON_REPLY_H_
#define TOVRIK_SERVER_JSON_REPLY_H_

#include "api/app_json_serializer_context.h"
#include "server/reply.h"

namespace tovrik::server {

template <typename T>
Reply JsonReply(const T& record, int status = 200) {
  return Reply::Json(AppJsonSerializerContext::Default().Serialize(record),
                     status);
}

}  // namespace tovrik::server

#endif  // TOVRIK_SERVER_JSON_REPLY_H_
