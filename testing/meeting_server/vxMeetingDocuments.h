// The meeting server's documents: the owner of a document share uploads its file in chunks (1390), the
// server tells the uploader how the conversion goes (1393 begin, 1395 steps, 1396 message, 1394 end) and
// hands the document out in chunks (1390) to every participant who asks for it (1391), also to those who
// asked before the upload was complete. This server converts nothing: it takes PDF files as they are and
// refuses other files.
#pragma once

class TvxMeetingState;

void AddMeetingDocuments(TvxMeetingState& lState);
