// Sending mail: no mail library is configured on this platform.
#pragma once

#include "export.h"

// Results of bosSendMail.
enum MailStatus : int {
  MAIL_SENT = 0,
  MAIL_NOT_CONFIGURED = 1,  // no mail library configured
  MAIL_LOAD_FAILED = 2,     // the mail library failed to load
  MAIL_NO_SEND_FUNCTION = 3,
  MAIL_LOGON_FAILED = 4,
  MAIL_NO_MEMORY = 5,
  MAIL_AMBIGUOUS_RECIPIENT = 6,
  MAIL_OTHER_FAILURE = 7,
  MAIL_ATTACHMENT_NOT_FOUND = 8,
  MAIL_ATTACHMENT_OPEN_FAILED = 9,
  MAIL_UNKNOWN_RECIPIENT = 10,
  MAIL_TOO_MANY_FILES = 11,
  MAIL_TOO_MANY_RECIPIENTS = 12,
  MAIL_TEXT_TOO_LARGE = 13
};

// Always MAIL_NOT_CONFIGURED; nothing is sent and nothing is posted.
DRVUTIL_API MailStatus bosSendMail(void* window, const char* profile, const char* password,
                                   const char* to, const char* cc, const char* subject,
                                   const char* text, const char* attachName,
                                   const char* attachPath);
