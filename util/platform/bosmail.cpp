/*
 * Answers every mail request with "not configured", using no argument.
 */
#include "platform/bosmail.h"

MailStatus bosSendMail(void*, const char*, const char*, const char*, const char*, const char*,
                       const char*, const char*, const char*) {
  return MAIL_NOT_CONFIGURED;
}
