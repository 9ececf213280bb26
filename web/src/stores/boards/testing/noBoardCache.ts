// The board cache for tests that do not look at it: nothing is kept and nothing is found.
export const getBoardList = async () => null
export const putBoardList = async () => undefined
export const getBoardDoc = async () => null
export const putBoardDoc = async () => undefined
export const deleteBoardDoc = async () => undefined
