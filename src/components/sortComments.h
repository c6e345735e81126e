#pragma once
// The threading of comment rows as the member service sends them (comment_id, parent_id,
// autor_name, comment_body, resource_fileName, user_sex, and resource_id for items).
//
// Top-level rows (parent_id 0, "0", "" or null) go to the front in the reverse of their
// order of arrival; then each reply, in order of arrival, goes directly after the last row
// placed so far whose comment_id equals its parent_id (both read as numbers). A reply whose
// parent is not placed by then (missing, or arriving later) is dropped, as is a row without
// a parent_id or with one that is no number. The result is flat.

#include "platform/core/Value.h"

#include <QList>

namespace components {

QList<platform::Value> sortComments(const QList<platform::Value> &rows);

} // namespace components
