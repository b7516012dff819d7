/*
 * Wraps the base class's open and close in a flag, set after open returns and cleared before close
 * runs.
 */
#include "foundation/DbConnection.h"

bool DbConnection::Open() {
  if (!m_opened) {
    open();
    m_opened = true;
  }
  return true;
}

bool DbConnection::Open(const std::string& path) {
  if (!m_opened) {
    open(path);
    m_opened = true;
  }
  return true;
}

void DbConnection::Close() {
  if (m_opened) {
    m_opened = false;
    try {
      close();
    } catch (...) {
    }
  }
}
